#include <program/ProgramSkin.h>

#include <program/FormAbout.h>
#include <program/FormApplications.h>
#include <program/FormBackground.h>
#include <program/FormMain.h>

std::u16string program_skin_fault(Properties& properties, std::unique_ptr<PropertiesImpl>& skin) {
  return properties.probe(skin, [](Properties& probe) {
    // Every form the program opens, each with what it builds inside: the add-items and
    // background forms open over the main form, as they do on screen.
    FormMain main(probe);
    FormApplications applications(&main, probe);
    FormBackground background(&main, probe, u"");
    FormAbout about(&main, probe, u"FormAbout", u"");
  });
}
