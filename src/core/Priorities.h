// Priorities.h - the one table of the game's execution order: in every
// callback, lower runs first (scene order breaks ties). Only the classes
// whose order matters are here; every other class runs at 0.
#pragma once

namespace priority {

// The platform is known before anything asks for it.
inline constexpr int kPlatformCheck = -100;  // Zo_OSCheak
// Stored progress is read before the screens that show it.
inline constexpr int kDatabase = -90;  // Zo_Qx_Database
// The run flag exists before the behaviours that read it.
inline constexpr int kStartButton = -80;  // Zo_StartButton
// The skin screen picks the skin before the player model shows it.
inline constexpr int kSkinScreen = -60;  // Zo_Qx_ChangeSkinsystem
// Health hears a hit before the obstacles react to it.
inline constexpr int kHealth = -20;  // Zo_HP
inline constexpr int kPlayerModel = -15;  // Zo_Qx_PlayerModelChange
// Obstacles before the drop planner.
inline constexpr int kObstacle = -10;  // Zo_Qx_destoryDefence
inline constexpr int kDropPlanner = 0;  // Zo_DefenceMake

}  // namespace priority
