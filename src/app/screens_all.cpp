#include "app/screens.h"
#include "choice/frmscen2.h"
#include "choice/frmscenold.h"
#include "exam/screen/frmtest.h"
#include "results/frmresultat.h"
#include "signin/frmmenu.h"
#include "signin/frmname2.h"
#include "signin/frmnotset.h"
#include "signin/frmpath.h"
#include "startup/clszorvconf.h"
#include "startup/installation.h"

namespace app {

void registerScreens(ScreenNavigator& nav, const Installation& inst) {
    nav.registerScreen(platform::ScreenId::frmname2, [](platform::Services& s) { return new frmname2(s); });
    nav.registerScreen(platform::ScreenId::frmmenu,
                       [&inst](platform::Services& s) { return new frmmenu(s, inst.passwordStorage); });
    nav.registerScreen(platform::ScreenId::frmscen2, [](platform::Services& s) { return new frmscen2(s); });
    nav.registerScreen(platform::ScreenId::frmscenold, [](platform::Services& s) { return new frmscenold(s); });
    nav.registerScreen(platform::ScreenId::frmtest, [&inst](platform::Services& s) {
        auto* t = new frmtest(s, inst.reviewPresentation);
        t->setTimeWarnings(inst.timeWarnings);
        return t;
    });
    nav.registerScreen(platform::ScreenId::frmresultat, [](platform::Services& s) { return new frmresultat(s); });
    // In the kiosk (KIOSK=1, the kiosk session, always in the packaged program) the dialog has no
    // file dialog behind it; the packaged program shows frmnotset rather than the dialog.
    nav.registerScreen(platform::ScreenId::Frmpath, [&nav](platform::Services& s) {
        return new Frmpath(s, nav.kiosk || Clszorvconf::systemInstallation());
    });
    nav.registerScreen(platform::ScreenId::frmnotset, [](platform::Services& s) { return new frmnotset(s); });
}

}  // namespace app
