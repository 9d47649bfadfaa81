// The particle program: the corners arrive in world space; the view-projection rows c12 to c15 place them, the
// texture coordinate and the packed colour pass through. c66 holds the system's world position for programs
// that light particles around it.
vs_2_0
dcl_position v0
dcl_texcoord v1
dcl_color v2
dp4 oPos.x, v0, c12
dp4 oPos.y, v0, c13
dp4 oPos.z, v0, c14
dp4 oPos.w, v0, c15
mov oT0.xy, v1
mov oD0, v2
