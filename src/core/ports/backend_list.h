// The port backends the program knows, in the order the automatic choice tries them.
#pragma once

#include "core/ports/port_backend_factory.h"

#include <memory>
#include <vector>

// A fresh factory of every backend, first tried first. The simulated port is not among them: it
// serves whatever none of them serves.
PortBackendFactories standardPortBackends();
