#include "FakeTexture.h"
