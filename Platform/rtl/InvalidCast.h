#pragma once

#include "Platform/rtl/Exception.h"

// A value of another class than the one asked for ("Invalid class typecast").
class EInvalidCast : public Exception
{
public:
    using Exception::Exception;
};
