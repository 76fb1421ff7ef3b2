// Lobby_Caption: the words the lobby writes on its widgets (a button's
// caption, a row's text) are labels of its own, children of the widget but
// owned by the page that made them, and taken out of the tree before the
// widgets go.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <KiveLabel.h>
#include <KiveWidget.h>

namespace hall {

// A centred white label on widget, kept in owned.
inline kive::Label* add_caption(kive::Widget* widget, const std::string& text, const std::string& font,
                                std::vector<std::unique_ptr<kive::Label>>& owned)
{
    auto label = std::make_unique<kive::Label>(text, font, kive::Point(0.5f, 0.5f));
    label->set_color(kive::Color(0xFFFFFFFF));
    kive::Label* raw = label.get();
    widget->insert_child(raw, -1);
    owned.push_back(std::move(label));
    return raw;
}

// Out of the tree first: the captions are ours, not the widgets'.
inline void drop_captions(std::vector<std::unique_ptr<kive::Label>>& owned)
{
    for (auto& label : owned)
        if (kive::Node* parent = label->get_parent())
            parent->remove_child(label.get());
    owned.clear();
}

} // namespace hall
