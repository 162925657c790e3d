#pragma once

#include "platform/Platform.h"
#include "shell/ClientConfig.h"

class ClientApp;
class QWidget;
class WindowManager;

// The client as the program runs it: the pages it can push, by name, and the tidying that spans
// the layers below the home screen.
ClientApp* assembleClient(Platform platform, ClientConfig config, WindowManager& windowManager, QWidget* parent);
