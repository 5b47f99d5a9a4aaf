#include "app/screens.h"
#include "choice/frmscen2.h"
#include "choice/frmscenold.h"
#include "exam/screen/frmtest.h"
#include "results/frmresultat.h"
#include "signin/frmmenu.h"
#include "signin/frmname2.h"
#include "signin/frmpath.h"
#include "startup/installation.h"

namespace app {

void registerScreens(ScreenNavigator& nav, const Installation& inst) {
    nav.registerScreen(platform::ScreenId::frmname2, [](platform::Services& s) { return new frmname2(s); });
    nav.registerScreen(platform::ScreenId::frmmenu,
                       [&inst](platform::Services& s) { return new frmmenu(s, inst.passwordStorage); });
    nav.registerScreen(platform::ScreenId::frmscen2, [](platform::Services& s) { return new frmscen2(s); });
    nav.registerScreen(platform::ScreenId::frmscenold, [](platform::Services& s) { return new frmscenold(s); });
    nav.registerScreen(platform::ScreenId::frmtest,
                       [&inst](platform::Services& s) { return new frmtest(s, inst.reviewPresentation); });
    nav.registerScreen(platform::ScreenId::frmresultat, [](platform::Services& s) { return new frmresultat(s); });
    nav.registerScreen(platform::ScreenId::Frmpath, [](platform::Services& s) { return new Frmpath(s); });
}

}  // namespace app
