#pragma once

// The file-system client's kinds (see WdoBuiltinKinds): registerAll enters the kinds of
// every library below (store layer, object-store client), then this library's (its HTTP
// client, its store, the writer of delta files behind the output stream), once per process;
// any thread. The program calls it at start.
class WfsBuiltinKinds {
public:
    static void registerAll();
};
