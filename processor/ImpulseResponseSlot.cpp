#include "processor/ImpulseResponseSlot.h"
