#include "app/screens.h"
#include "engine/frmtest.h"

namespace app {

void registerScreens(ScreenNavigator& nav) {
    (void)nav;
    nav.registerScreen(platform::ScreenId::frmtest, [](platform::Services& s) { return new frmtest(s); });
}

} // namespace app
