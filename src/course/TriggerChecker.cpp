/*
 * Registers the bot reference and relays trigger entries to that bot; entries without one are
 * dropped.
 */
#include "course/TriggerChecker.h"

#include "course/AiBot.h"
#include "platform/scene/ComponentRegistry.h"

namespace dr {

DR_COMPONENT(TriggerChecker) { t.Field("myBot", &TriggerChecker::myBot); }

void TriggerChecker::OnTriggerEnter(Collider* other) {
    if (AiBot* bot = myBot.Get()) bot->GOnTriggerEnter(other);
}

} // namespace dr
