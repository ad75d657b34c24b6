// Fills a person record through its setters and shows it.

#include "common/exit_status.h"
#include "person_class/person.h"

int main()
{
    Person person;
    person.setName(person_texts::sampleName);
    person.setAge(person_texts::sampleAge);
    person.show();
    return console::flushedExitStatus();
}
