#pragma once
// The catching volume of a bot: passes its trigger entries on to the bot.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace dr {

class AiBot;

class TriggerChecker : public Component {
  public:
    Ref<AiBot> myBot;

    void OnTriggerEnter(Collider* other) override;
};

} // namespace dr
