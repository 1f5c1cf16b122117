// Fixture: includes are written from src/, never with "../".
#include "../core/failure.h"
