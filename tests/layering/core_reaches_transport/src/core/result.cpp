// Fixture: core must not reach transport.
#include "core/result.h"
#include "transport/url.h"
