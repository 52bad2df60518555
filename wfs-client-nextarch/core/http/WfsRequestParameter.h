#pragma once

#include <memory>
#include <string>
#include <utility>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

// The parameters of a namespace request, each declared once in the request's class: the
// declaration holds the name on the wire and the value (its initial value last, optional),
// gives the getter and setter, and takes its place in the body in the order of declaration.
// A parameter the body builder answers with a negative result was not written: the whole
// body fails then (WfsHttpRequest::prepareRequest), so no request goes out without it.
//
//   WFS_REQUEST_PATH("path")                                       the request's path
//   WFS_REQUEST_CLIENT_NAME()                                      the request's client name
//   WFS_REQUEST_PARAMETER(int64_t, getFileId, setFileId, "fileId", 0)
//   WFS_REQUEST_PATH_PARAMETER(getMarker, setMarker, "marker")    a second path, encoded
//
// The macros end in a private section. A request holding parameters cannot be copied.

// A value written as it is.
struct WfsParameterAsIs {
    template <class T>
    static int add(WfsRequestXml& xml, const WfsRequestXml::StringPtr& name, const T& value) {
        return xml.addRequestParameter(name, value);
    }
};

// A path: percent-encoded, left out when missing or empty.
struct WfsParameterAsPath {
    static int add(WfsRequestXml& xml, const WfsRequestXml::StringPtr& name, const WfsRequestXml::StringPtr& value) {
        if (!value || value->empty()) return 1;
        return xml.addRequestParameter(name, WfsRequestXml::encodePath(value));
    }
};

// A value of a type the builder has no form for, written as Wire.
template <class Wire>
struct WfsParameterAs {
    template <class T>
    static int add(WfsRequestXml& xml, const WfsRequestXml::StringPtr& name, const T& value) {
        return xml.addRequestParameter(name, static_cast<Wire>(value));
    }
};

// One parameter in the body of its request; registers itself with the request on
// construction, so it must be a member of that request.
class WfsRequestParameterBase {
public:
    WfsRequestParameterBase(WfsHttpRequest& owner, const char* name) : name_(std::make_shared<std::string>(name)) {
        owner.declareParameter(this);
    }
    virtual ~WfsRequestParameterBase() = default;
    WfsRequestParameterBase(const WfsRequestParameterBase&) = delete;
    WfsRequestParameterBase& operator=(const WfsRequestParameterBase&) = delete;

    const WfsRequestXml::StringPtr& name() const { return name_; }
    // The builder's result: 0 or 1 written or left out as the form says, negative not written.
    virtual int addTo(WfsRequestXml& xml) const = 0;

private:
    WfsRequestXml::StringPtr name_;
};

// A parameter whose value the request keeps in the parameter itself.
template <class T, class Form = WfsParameterAsIs>
class WfsRequestParameter : public WfsRequestParameterBase {
public:
    WfsRequestParameter(WfsHttpRequest& owner, const char* name, T initial = T{})
        : WfsRequestParameterBase(owner, name), value_(std::move(initial)) {}

    const T& get() const { return value_; }
    void set(T value) { value_ = std::move(value); }
    int addTo(WfsRequestXml& xml) const override { return Form::add(xml, name(), value_); }

private:
    T value_;
};

// A parameter whose value is one the request carries for every RPC (its path, its client
// name), read when the body is written.
template <class Form, WfsHttpRequest::StringPtr (WfsHttpRequest::*Read)() const>
class WfsRequestOwnParameter : public WfsRequestParameterBase {
public:
    WfsRequestOwnParameter(WfsHttpRequest& owner, const char* name)
        : WfsRequestParameterBase(owner, name), owner_(owner) {}

    int addTo(WfsRequestXml& xml) const override { return Form::add(xml, name(), (owner_.*Read)()); }

private:
    const WfsHttpRequest& owner_;
};

#define WFS_REQUEST_PARAMETER_AS(Form, Type, getter, setter, wire, ...)   \
public:                                                                   \
    const Type& getter() const { return getter##Parameter_.get(); }       \
    void setter(Type value) { getter##Parameter_.set(std::move(value)); } \
                                                                          \
private:                                                                  \
    WfsRequestParameter<Type, Form> getter##Parameter_ { *this, wire __VA_OPT__(, ) __VA_ARGS__ }

#define WFS_REQUEST_PARAMETER(Type, getter, setter, wire, ...) \
    WFS_REQUEST_PARAMETER_AS(WfsParameterAsIs, Type, getter, setter, wire __VA_OPT__(, ) __VA_ARGS__)

#define WFS_REQUEST_PATH_PARAMETER(getter, setter, wire, ...) \
    WFS_REQUEST_PARAMETER_AS(WfsParameterAsPath, StringPtr, getter, setter, wire __VA_OPT__(, ) __VA_ARGS__)

#define WFS_REQUEST_PATH(wire) \
private:                       \
    WfsRequestOwnParameter<WfsParameterAsPath, &WfsHttpRequest::getPath> pathParameter_ { *this, wire }

#define WFS_REQUEST_CLIENT_NAME()                                                                   \
private:                                                                                            \
    WfsRequestOwnParameter<WfsParameterAsIs, &WfsHttpRequest::getClientName> clientNameParameter_ { \
        *this, "clientName"                                                                         \
    }
