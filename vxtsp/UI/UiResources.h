// The user-interface library's dialog templates, compiled from vxtapiui.rc at build time.
#pragma once

#include "platform/ui/DialogTemplate.h"

const platform::ui::ModuleResources& UiResources();
