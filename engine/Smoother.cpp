#include "engine/Smoother.h"
