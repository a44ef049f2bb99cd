#pragma once

#include "Activation.h"
#include "Conv1D.h"
#include "Dense.h"
#include "Layer.h"
#include "Model.h"
#include "ModelLoader.h"
