// A transfer that reaches up into the engine.
#include "remote/Remote.h"
#include "xml/XmlTypes.h"
