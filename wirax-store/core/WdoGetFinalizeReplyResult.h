#pragma once

// What a writer reports once its file is finalised; a stream fills what it knows.
class WdoGetFinalizeReplyResult {
public:
    virtual ~WdoGetFinalizeReplyResult() = default;
};
