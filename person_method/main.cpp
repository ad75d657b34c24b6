// Writes a person record's fields directly and lets the record show itself.
#include <cstring>

#include "common/standard_output.h"
#include "person_method/person.h"

int main()
{
    console::writeOutputInOnePiece();
    Person person;
    std::strcpy(person.name, person_texts::sampleName);
    person.age = person_texts::sampleAge;
    person.show();
    return console::flushedExitStatus();
}
