#pragma once
// ELoginCredentialError: a backend's report that the server refused the
// connection or the login at the protocol level. The main window answers this
// class (and only this one) with its wrong-access-data message box, so it is
// raised for refused credentials and refused logins, never for network, TLS or
// availability problems.

#include "platform/Exception.h"

namespace kavro {

KAVRO_EXCEPTION(ELoginCredentialError, Exception);

}  // namespace kavro
