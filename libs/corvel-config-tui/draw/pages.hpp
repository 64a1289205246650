// The page of each step: forms.cpp has the plain forms, hardware.cpp those that describe machines,
// and review.cpp the last.
#pragma once

#include "corvel-config-tui/app/app.hpp"
#include "corvel-config-tui/document/derived.hpp"
#include "corvel-config-tui/draw/content.hpp"

namespace corvel::config::tui {

void mode_lines(ContentBuilder& page, const InterviewState& state);
void policy_lines(ContentBuilder& page, const InterviewState& state);
void network_lines(ContentBuilder& page, const InterviewState& state);
void services_lines(ContentBuilder& page, const InterviewState& state);
void cluster_lines(ContentBuilder& page);

void hardware_lines(ContentBuilder& page, const InterviewState& state);
void node_lines(ContentBuilder& page, const InterviewState& state);

void review_lines(ContentBuilder& page, const App& app, const Derived& judged);

}  // namespace corvel::config::tui
