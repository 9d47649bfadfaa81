#include "Engine/g_Stage.h"

Stage::~Stage() = default;
