// Writes a person record's fields directly and hands a copy of it to show.
#include <cstring>

#include "common/standard_output.h"
#include "person_byvalue/person.h"

int main()
{
    console::writeOutputInOnePiece();
    Person person;
    std::strcpy(person.name, person_texts::sampleName);
    person.age = person_texts::sampleAge;
    show(person);
    return console::flushedExitStatus();
}
