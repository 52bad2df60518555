#pragma once

// The file-system client's kinds (see WdoBuiltinKinds): registerAll enters the kinds of
// every library below (store layer, object-store client), then this library's, once per
// process; any thread. The program calls it at start.
class WfsBuiltinKinds {
public:
    static void registerAll();
};
