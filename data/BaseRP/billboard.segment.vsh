// The segment billboard program: PTC vertices already in world space, through the view-projection rows c12 to c15;
// texture coordinates and the packed colour pass through.
vs_2_0
def c99, 1, 0, 0, 0
dcl_position v0
dcl_texcoord v1
dcl_color v2
mov r0.xyz, v0
mov r0.w, c99.x
dp4 oPos.x, r0, c12
dp4 oPos.y, r0, c13
dp4 oPos.z, r0, c14
dp4 oPos.w, r0, c15
mov oT0.xy, v1
mov oD0, v2
