// The one slot of every engine singleton, instantiated here in the engine
// library so that the game and the hall reach the same objects as the engine
// (see KIVE_ENGINE_SINGLETON in KiveSingleton.h).
#include "KiveResourceLoad.h"
#include "KiveRoot.h"
#include "KiveTimer.h"
#include "KiveInputManager.h"
#include "KiveFontManager.h"
#include "KiveAnimationResource.h"
#include "KiveSceneManager.h"
#include "KiveMouseCursor.h"
#include "KiveSpriteResource.h"
#include "KiveWidgetManager.h"

namespace kive {

template class Singleton<Resource_Load>;
template class Singleton<Root>;
template class Singleton<Time_Manager>;
template class Singleton<Input_Manager>;
template class Singleton<Font_Manager>;
template class Singleton<Animation_Resource_Manager>;
template class Singleton<Scene_Manager>;
template class Singleton<Mouse_Cursor>;
template class Singleton<Sprite_Resource_Manager>;
template class Singleton<Widget_Manager>;

} // namespace kive
