#include "content/WeaponTemplates.h"
