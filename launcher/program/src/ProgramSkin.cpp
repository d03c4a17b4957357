#include <program/ProgramSkin.h>

#include <program/FormAbout.h>
#include <program/FormApplications.h>
#include <program/FormBackground.h>
#include <program/FormMain.h>

std::u16string program_skin_fault(Properties& properties, LoadedSkin& skin) {
  return properties.check(skin, [](Properties& check) {
    // Every form the program opens, each with what it builds inside: the add-items and
    // background forms open over the main form, as they do on screen.
    FormMain main(check);
    FormApplications applications(&main, check);
    FormBackground background(&main, check, u"");
    FormAbout about(&main, check, u"FormAbout", u"");
    for (Form* form : {static_cast<Form*>(&main), static_cast<Form*>(&applications), static_cast<Form*>(&background),
                       static_cast<Form*>(&about)})
      form->build_later_forms();
  });
}
