// The engine reaches remote/ through its public header.
#include "remote/Remote.h"
#include "xml/XmlSource.h"
