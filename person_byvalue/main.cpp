// Writes a person record's fields directly and hands a copy of it to show.
#include <cstring>

#include "common/exit_status.h"
#include "person_byvalue/person.h"

int main()
{
    Person person;
    std::strcpy(person.name, person_texts::sampleName);
    person.age = person_texts::sampleAge;
    show(person);
    return console::flushedExitStatus();
}
