#pragma once

// The object-store client's kinds (see WdoBuiltinKinds): registerAll enters the store
// layer's kinds, then this library's, once per process; any thread.
class WdcBuiltinKinds {
public:
    static void registerAll();
};
