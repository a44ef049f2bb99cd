#include "processor/ImpulseResponseBlend.h"
