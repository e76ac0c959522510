#include "WeaponsFixture.h"
