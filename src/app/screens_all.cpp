#include "app/screens.h"

namespace app {

void registerScreens(ScreenNavigator& nav) {
    (void)nav;
}

} // namespace app
