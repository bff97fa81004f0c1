#pragma once
// The catching volume of a bot: passes its trigger entries on to the bot.
#include "platform/Component.h"
#include "platform/Ref.h"

namespace dr {

class AiBot;

class TriggerChecker : public Component {
  public:
    Ref<AiBot> myBot;

    void OnTriggerEnter(Collider* other) override;
};

} // namespace dr
