#include "app/mainbox.h"
