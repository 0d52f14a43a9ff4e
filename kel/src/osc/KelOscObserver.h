#pragma once

namespace kel
{
class OscBundle;
class OscInterface;
class OscMessage;

/** Receives the messages and bundles an OSC interface sends out. */
class OscObserver
{
public:
    virtual ~OscObserver() = default;
    virtual void MessageSent(OscInterface& sender, const OscMessage& message) = 0;
    virtual void BundleSent(OscInterface& sender, const OscBundle& bundle) = 0;
};
} // namespace kel
