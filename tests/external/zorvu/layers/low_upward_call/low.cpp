// No include of `high`, so only the link of the layer alone shows the call.
int highValue();

int lowValue() { return highValue() - 1; }
