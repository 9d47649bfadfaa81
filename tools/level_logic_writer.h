// The payloads of the level-logic sets from .tc text sources: "TriggerSet2" (version 5), "MarkerSet2"
// (version 5), "GraphSet2" (version 4) and "SpawnPointSet2" (version 8), little-endian, each opening with its
// name table (the layouts in Engine/Logic3D/l3d_TriggerSet.h, l3d_Marker.h, l3d_Graph.h and
// Engine/Game3D/Logic/g_SpawnPoint.h).
//
// Whole numbers are numbers or texts (decimal or 0x hexadecimal; values and ids in quotes keep every digit);
// vectors are texts of numbers separated by spaces; every key is optional unless marked. A string that is
// absent is stored as the index 0xFFFFFFFF, which the engine reads as no string. Trigger and marker names go
// into the set's name table once each, in order of first use, fields in their stored order.
//
//   TriggerSet2 {
//       trigger {
//           name = "door"  position = "x y z"  scale = "x y z" (default 1 1 1)  orientation = "x y z w"
//           shape = "Box" (Sphere, the default, or Box)
//           enter = "GameEvent"  enter_value = 3  enter_string = "opened"       (action None by default)
//           leave = "None"  leave_value = 0  leave_string = "closed"
//           auto_reactivate = true  activate_on_spawn = true  actor_tags = "0x5"  target = "gate"
//           var { name = "hp" int = "-5" }  var { name = "speed" float = 2.5 }  at most 8 variables
//           var { name = "open" bool = true }  var { name = "who" string = "boss" }
//       }
//   }
//   Actions: None, GameEvent, GameVarInc, GameVarDec, GameVarSet, GameVarClear, ActorEvent0, ActorSetTag,
//   ActorClearTag, Script.
//
//   MarkerSet2 {
//       marker { name = "spawn-1"  id = "0x10"  group = "spawns"  position = "x y z"  orientation = "x y z w"
//                extent = "x y z"  var { ... } }
//   }
//
//   GraphSet2 {
//       graph {
//           name = "patrol" (required)  id = 7  label = "a"  label = "b"   (labels: the graph's own name table)
//           nodes = 4                     the node count; default one more than the largest node an edge names
//           edge { from = 0  to = 1  points = "x y z  x y z ..." }    at least two points
//       }
//   }
// The set's name table holds the graph names in graph order (entry i names graph i). Each edge's curve is one
// linear part through its points (distances the running sum of the straight steps, the bounding sphere
// centred on the points' box with the radius to the farthest point), written by the curve's own part writer;
// a node's in-edges are the edges that end at it and its out-edges those that start at it, in edge order.
//
//   SpawnPointSet2 {
//       spawner {
//           id = "0x10"  name = "gold-1"  type = "Once" (the default, or Periodic)  period = 2.5
//           vis_distance_sq = 900  position = "x y z"  orientation = "x y z w"  priority_offset = 1
//           hidden = true  class = "Pawn"  subclass = "coin"  label = "c1"  script = "on_coin"  behaviour = "spin"
//           number { name = "gold" value = 25 }  boolean { name = "armed" value = true }
//           string { name = "team" value = "red" }          any number of each
//       }
//   }
// Names go into the table in order of first use: the spawner's name, class, subclass, label, script and
// behaviour, then each variable's name (and a string variable's value) in the order the blocks appear. Each
// variable is stored with the name hash of its name; the variables of a spawner are grouped by kind, number
// first, boolean next, string last.
#pragma once

#include "Core/base/Types.h"

#include <string>
#include <vector>

namespace tp25 {

constexpr u8 TriggerSetVersion = 5;
constexpr u8 MarkerSetVersion = 5;
constexpr u8 GraphSetVersion = 4;
constexpr u8 SpawnPointSetVersion = 8;

// False with the reason in error.
bool trigger_set_payload(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error);
bool marker_set_payload(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error);
bool graph_set_payload(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error);
bool spawn_point_set_payload(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error);

// Registers the four writers with the package builder.
void register_level_logic_writers();

} // namespace tp25
