texture t;
sampler s = sampler_state { Texture = <t>; MagFilter = Linear; };
technique ff < string a = "x > y"; > { pass p { ZEnable = true; ColorOp[0] = Modulate; Texture[0] = <t>; Sampler[1] = (s); FogColor = {1,0,0,1}; WorldTransform[0] = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1}; } }
