#pragma once
// One math gate on a spinner block, on the gate's own trigger volume. A disc that
// crosses it is used up and the block spawns the next player's discs.
#include "course/ItemOperatoin.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

#include <string>

namespace dr {

class SpinnerBlock;
class TextLabel;

class ItemPartData : public Component {
  public:
    /// The block this gate belongs to (several gates share one block).
    Ref<SpinnerBlock> Mainblock;
    ItemOperatoin opertaion = ItemOperatoin::ADD;
    int Amount = 0;
    /// Shows the sign and the operand: +5, -2, X3, /2.
    Ref<TextLabel> Amounttxt;

    void Start() override;
    void OnTriggerEnter(Collider* other) override;
    /// Applies the gate's operation to the block's coin pile total (bound in the scene).
    void DoCalculation();

    /// "+5", "-2", "X3", "/2".
    static std::string LabelText(ItemOperatoin operation, int amount);
    /// The code CreateItemsInCircle expects: 1 add, 2 subtract, 3 multiply, 4 divide.
    static int OperationCode(ItemOperatoin operation);
};

} // namespace dr
