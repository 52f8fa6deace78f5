// BMenuField: a label and a pop-up field that shows the menu's marked item (or its name);
// a click opens the menu below the field.
#pragma once

#include <View.h>

#include <string>

class BMenu;

namespace bekit {
template <typename T> class Badge;
struct KitInspector;
}  // namespace bekit

class BMenuField : public BView {
public:
	// Takes ownership of `menu`.
	BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	virtual ~BMenuField();

	BMenu* Menu() const { return fMenu; }
	void SetDivider(float divider);
	float Divider() const { return fDivider; }
	void SetLabel(const char* label);
	const char* Label() const { return fLabel.c_str(); }
	void SetEnabled(bool enabled);
	bool IsEnabled() const { return fEnabled; }

	virtual void Draw(BRect updateRect) override;
	virtual void MouseDown(BPoint where) override;
	virtual void KeyDown(const char* bytes, int32 numBytes) override;
	virtual bool AcceptsFocus(bekit::Badge<BView>) const override;

private:
	friend struct bekit::KitInspector;

	// What the field shows in its pop-up box.
	const char* ShownLabel() const;
	// The pop-up box, in the field's coordinates.
	BRect Box() const;
	void Open();
	// `label` as it fits in `width` pixels, truncated at its end with an ellipsis.
	std::string FittedLabel(const char* label, float width) const;

	std::string fLabel;
	BMenu* fMenu;
	float fDivider;
	bool fEnabled;
};
