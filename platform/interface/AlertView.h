// The body of an alert: the icon stripe, the icon of its type and the wrapped text.
#pragma once

#include <View.h>

#include <string>
#include <vector>

namespace bekit {

class AlertView : public BView {
public:
	AlertView(BRect frame, alert_type type, const std::vector<std::string>& lines);

	virtual void Draw(BRect updateRect) override;

	// `text` broken at its line breaks and wrapped to `width` pixels, as `view` measures.
	static std::vector<std::string> WrapText(const BView& view, const std::string& text,
		float width);

	static constexpr float kStripeWidth = 30;
	static constexpr float kTextLeft = 56;

private:
	void DrawIcon(BRect r);

	alert_type fType;
	std::vector<std::string> fLines;
};

}  // namespace bekit
