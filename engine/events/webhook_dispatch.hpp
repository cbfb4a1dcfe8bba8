// The hand-over of published events to webhook delivery. The bus calls
// dispatch() once per event, on the publishing thread; an implementation
// selects the webhooks, takes a dispatch permit and starts the delivery on
// its own threads without waiting for it.
#pragma once

#include "engine/events/commerce_event.hpp"

namespace kestrune::events {

class WebhookDispatcher {
 public:
  virtual ~WebhookDispatcher() = default;
  // Never blocks on the network and never fails the publisher.
  virtual void dispatch(CommerceEvent event) = 0;
};

}  // namespace kestrune::events
