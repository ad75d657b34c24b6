// Fills a person record through its setters and shows it.

#include "common/standard_output.h"
#include "person_class/person.h"

int main()
{
    console::writeOutputInOnePiece();
    Person person;
    person.setName(person_texts::sampleName);
    person.setAge(person_texts::sampleAge);
    person.show();
    return console::flushedExitStatus();
}
