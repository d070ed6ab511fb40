import { help, type HelpEntry } from "./HelpEntry";

// Help by key: the panels that are not parameters, and every effect knob.
export const HelpByKey: Record<string, HelpEntry> = {
  patch: help(
    "Patch",
    [
      "A patch holds the performance settings (key mode, balance, the patch sections, effects) together with the upper and lower tone.",
      'A "*" after the name means it has been changed since it was loaded or saved.',
    ],
    "パッチ",
    [
      "パッチは演奏設定（キーモード、バランス、パッチセクション、エフェクト）と、アッパー／ロワーの2つのトーンをまとめたものです。",
      "名前の後ろの「*」は、読み込みや保存の後に変更されていることを示します。",
    ],
  ),
  sysex: help(
    "SysEx",
    [
      "Exchanges sounds with a real MKS-80: import its bulk dumps as patches, save them as MIDI files, or send patches and banks back to the hardware.",
      "Choose the MIDI ports that lead to the MKS-80 with the port menu.",
    ],
    "SysEx",
    [
      "実機のMKS-80と音色をやり取りします。バルクダンプをパッチとして取り込んだり、MIDIファイルに保存したり、パッチやバンクを実機へ送ったりできます。",
      "MKS-80につながるMIDIポートはポートメニューで選びます。",
    ],
  ),
  hintLanguage: help(
    "Hints and language",
    [
      "Click any underlined label to read what it does to the sound. Eng and Jp switch every text of the editor between English and Japanese.",
    ],
    "ヒントと言語",
    [
      "下線の付いたラベルをクリックすると、その機能が音にどう効くかを表示します。EngとJpで画面の表示を英語と日本語に切り替えます。",
    ],
  ),

  "fx.synthChorus.model": help(
    "Chorus Model",
    ["Chooses the character of the classic bucket-brigade chorus."],
    "コーラス・モデル",
    ["往年のBBDコーラスのキャラクターを選びます。"],
    [
      ["60", "Warmer, slightly darker voicing.", "温かく、やや暗めの音色。"],
      ["106", "Brighter, a little more pronounced.", "明るく、揺れがやや際立つ音色。"],
    ],
  ),
  "fx.synthChorus.mode": help(
    "Chorus Mode",
    ["The speed and depth preset of the chorus."],
    "コーラス・モード",
    ["コーラスの速さと深さのプリセットです。"],
    [
      ["I", "Slow and gentle.", "ゆっくり穏やか。"],
      ["II", "Faster and deeper.", "速く深め。"],
      ["I+II", "Both at once: a dense, shimmering ensemble.", "両方を同時に。密度の高いきらびやかなアンサンブル。"],
    ],
  ),
  "fx.synthChorus.width": help(
    "Width",
    ["Stereo width of the chorus, 0..200 %. 100 % is natural; above widens beyond the speakers, 0 % is mono."],
    "ワイズ",
    ["コーラスのステレオ幅です（0〜200 %）。100 %が自然、それ以上でさらに広がり、0 %でモノラルになります。"],
  ),
  "fx.synthChorus.amount": help("Amount", ["How much chorused sound is mixed in, 0..100 %."], "アマウント", [
    "コーラス音を混ぜる量です（0〜100 %）。",
  ]),
  "fx.studioChorus.mode": help(
    "Mode",
    [
      "Four presets of a studio dimension-style chorus, from subtle (1) to strong (4). It widens without obvious wobble.",
    ],
    "モード",
    [
      "スタジオ用ディメンション系コーラスの4つのプリセットです。1が控えめ、4が最も強く、揺れを感じさせずに広がりを加えます。",
    ],
  ),
  "fx.studioChorus.width": help("Width", ["Stereo width, 0..200 %; 100 % is natural."], "ワイズ", [
    "ステレオ幅です（0〜200 %）。100 %が自然な広がりです。",
  ]),
  "fx.pitchChorus.pitchA": help(
    "Pitch A",
    ["Detune of voice A in cents (-50..+50). Opposite settings on A and B give a wide, thick doubling."],
    "ピッチ A",
    ["ボイスAのデチューン量（セント、-50〜+50）です。AとBを逆向きにすると、広く厚いダブリングになります。"],
  ),
  "fx.pitchChorus.pitchB": help("Pitch B", ["Detune of voice B in cents (-50..+50)."], "ピッチ B", [
    "ボイスBのデチューン量（セント、-50〜+50）です。",
  ]),
  "fx.pitchChorus.delayA": help(
    "Delay A",
    ["Delay of voice A, 0..500 ms. Short delays fatten; longer ones become a detuned slap echo."],
    "ディレイ A",
    ["ボイスAの遅れ時間です（0〜500 ms）。短いと音が太く、長いとデチューンしたスラップ・エコーになります。"],
  ),
  "fx.pitchChorus.delayB": help("Delay B", ["Delay of voice B, 0..500 ms."], "ディレイ B", [
    "ボイスBの遅れ時間です（0〜500 ms）。",
  ]),
  "fx.pitchChorus.modDepth": help(
    "Mod Depth",
    ["Depth of the slow movement added to the shifted voices, 0..100 %."],
    "モッド・デプス",
    ["ピッチをずらしたボイスに加える揺れの深さです（0〜100 %）。"],
  ),
  "fx.pitchChorus.modRate": help("Mod Rate", ["Speed of that movement, 0.05..6 Hz."], "モッド・レート", [
    "その揺れの速さです（0.05〜6 Hz）。",
  ]),
  "fx.pitchChorus.feedback": help(
    "Feedback",
    ["Feeds the shifted voices back, 0..100 %: pitch cascades that rise or fall with each repeat."],
    "フィードバック",
    ["ずらしたボイスを戻す量です（0〜100 %）。繰り返すたびにピッチが上下に連なっていきます。"],
  ),
  "fx.pitchChorus.mix": help("Mix", ["Balance of dry and effect sound, 0..100 %."], "ミックス", [
    "原音とエフェクト音のバランスです（0〜100 %）。",
  ]),
  "fx.digitalChorus.rate": help("Rate", ["Speed of the chorus sweep, 0.05..6 Hz."], "レート", [
    "コーラスの揺れの速さです（0.05〜6 Hz）。",
  ]),
  "fx.digitalChorus.depth": help(
    "Depth",
    ["Depth of the sweep, 0..100 %. Keep it low on sustained sounds to avoid seasickness."],
    "デプス",
    ["揺れの深さです（0〜100 %）。伸ばす音では浅めにすると酔ったような揺れを防げます。"],
  ),
  "fx.digitalChorus.voices": help(
    "Voices",
    ["Number of chorus voices, 1..4. More voices give a denser ensemble."],
    "ボイス",
    ["コーラスのボイス数です（1〜4）。多いほど密なアンサンブルになります。"],
  ),
  "fx.digitalChorus.detune": help("Detune", ["Spreads the voices apart in pitch, 0..100 %."], "デチューン", [
    "ボイス同士のピッチの広がりです（0〜100 %）。",
  ]),
  "fx.digitalChorus.width": help("Width", ["Stereo spread of the voices, 0..200 %."], "ワイズ", [
    "ボイスのステレオの広がりです（0〜200 %）。",
  ]),
  "fx.digitalChorus.feedback": help(
    "Feedback",
    ["Feeds the chorus back into itself, 0..100 %, adding a metallic, flanging edge."],
    "フィードバック",
    ["コーラス音を自身に戻す量です（0〜100 %）。金属的なフランジャー風の響きが加わります。"],
  ),
  "fx.digitalChorus.mix": help("Mix", ["Balance of dry and chorus sound, 0..100 %."], "ミックス", [
    "原音とコーラス音のバランスです（0〜100 %）。",
  ]),
  "fx.delay.mode": help(
    "Delay Mode",
    ["Whether the delay time follows the host tempo."],
    "ディレイ・モード",
    ["ディレイタイムをホストのテンポに合わせるかを選びます。"],
    [
      ["Sync", "Time as a note length at the host tempo.", "ホストのテンポに対する音符の長さで指定。"],
      ["Free", "Time in milliseconds.", "ミリ秒で指定。"],
    ],
  ),
  "fx.delay.timeSync": help(
    "Time (Sync)",
    [
      "The echo spacing as a note length, from 1/64 to 1/2; T marks triplets, a dot dotted notes. 1/8. is the classic rhythmic dotted-eighth echo.",
    ],
    "タイム（シンク）",
    [
      "エコーの間隔を音符の長さで指定します（1/64〜1/2）。Tは3連符、点は付点です。付点8分（1/8.）はリズミカルなエコーの定番です。",
    ],
  ),
  "fx.delay.timeFree": help(
    "Time (Free)",
    ["The echo spacing in milliseconds, 1..2000 ms. Under 100 ms gives slapback and doubling."],
    "タイム（フリー）",
    ["エコーの間隔をミリ秒で指定します（1〜2000 ms）。100 ms未満ではスラップバックやダブリングになります。"],
  ),
  "fx.delay.stereo": help(
    "Stereo",
    ["How the echoes sit in the stereo field."],
    "ステレオ",
    ["エコーをステレオのどこに置くかを選びます。"],
    [
      ["Mono", "Echoes in the centre.", "エコーを中央に。"],
      ["Ping-Pong", "Echoes bounce left and right.", "エコーが左右に跳ね返ります。"],
    ],
  ),
  "fx.delay.feedback": help(
    "Feedback",
    ["How much of each echo is repeated, 0..95 %: the number of repeats."],
    "フィードバック",
    ["エコーを繰り返す量です（0〜95 %）。繰り返しの回数を決めます。"],
  ),
  "fx.delay.tone": help(
    "Tone",
    ["Low-pass filter in the echo path, 500 Hz..18 kHz. Lower values make each repeat darker, like tape."],
    "トーン",
    [
      "エコー経路のローパス・フィルターです（500 Hz〜18 kHz）。下げるほど繰り返しが暗くなり、テープ・エコーのようになります。",
    ],
  ),
  "fx.delay.width": help("Width", ["Stereo width of the echoes, 0..200 %."], "ワイズ", [
    "エコーのステレオ幅です（0〜200 %）。",
  ]),
  "fx.delay.mix": help(
    "Mix",
    ["Balance of dry and echo, 0..100 %. 20..30 % keeps echoes behind the sound."],
    "ミックス",
    ["原音とエコーのバランスです（0〜100 %）。20〜30 %程度でエコーが原音の後ろに控えます。"],
  ),
  "fx.phaser.rate": help("Rate", ["Speed of the phaser sweep, 0.05..10 Hz."], "レート", [
    "フェイザーのスイープの速さです（0.05〜10 Hz）。",
  ]),
  "fx.phaser.depth": help("Depth", ["Range of the sweep, 0..100 %."], "デプス", ["スイープの幅です（0〜100 %）。"]),
  "fx.phaser.feedback": help(
    "Feedback",
    ["Resonance of the notches, 0..97 %. High values give a vocal, whistling sweep."],
    "フィードバック",
    ["ノッチの強調量です（0〜97 %）。上げると声のような、口笛のようなスイープになります。"],
  ),
  "fx.phaser.stages": help(
    "Stages",
    ["Number of all-pass stages, 4..12. More stages give more notches and a denser sweep."],
    "ステージ",
    ["オールパス段数です（4〜12）。多いほどノッチが増え、濃いスイープになります。"],
  ),
  "fx.phaser.center": help("Center", ["Centre frequency of the sweep, 200..4000 Hz."], "センター", [
    "スイープの中心周波数です（200〜4000 Hz）。",
  ]),
  "fx.phaser.stereo": help(
    "Stereo",
    ["Mono sweeps both sides together; Stereo sweeps them in opposition for a wide, swirling image."],
    "ステレオ",
    ["Monoは左右を同じに、Stereoは左右を逆に動かして、広く渦巻くような音像にします。"],
  ),
  "fx.phaser.mix": help("Mix", ["Balance of dry and phased sound, 0..100 %."], "ミックス", [
    "原音とフェイザー音のバランスです（0〜100 %）。",
  ]),
  "fx.phaser.sharp": help(
    "Sharpness",
    ["Sharpness of the notches, 0.5..4. Higher values give narrower, more pronounced notches."],
    "シャープネス",
    ["ノッチの鋭さです（0.5〜4）。上げるほどノッチが狭く、くっきりします。"],
  ),
  "fx.flanger.rate": help("Rate", ["Speed of the flanger sweep, 0.05..8 Hz."], "レート", [
    "フランジャーのスイープの速さです（0.05〜8 Hz）。",
  ]),
  "fx.flanger.depth": help("Depth", ["Range of the sweep, 0..100 %."], "デプス", ["スイープの幅です（0〜100 %）。"]),
  "fx.flanger.feedback": help(
    "Feedback",
    ["Resonance of the comb filter, 0..97 %: the jet-plane intensity."],
    "フィードバック",
    ["コムフィルターの共鳴量です（0〜97 %）。ジェット機のような効果の強さを決めます。"],
  ),
  "fx.flanger.manual": help(
    "Manual",
    ["The base delay the sweep moves around, 0.5..12 ms; sets where the comb sits."],
    "マニュアル",
    ["スイープの中心となるディレイ時間です（0.5〜12 ms）。コムフィルターの位置を決めます。"],
  ),
  "fx.flanger.stereo": help(
    "Stereo",
    ["Mono sweeps both sides together; Stereo sweeps them in opposition."],
    "ステレオ",
    ["Monoは左右を同じに、Stereoは左右を逆に動かします。"],
  ),
  "fx.flanger.mix": help("Mix", ["Balance of dry and flanged sound, 0..100 %."], "ミックス", [
    "原音とフランジャー音のバランスです（0〜100 %）。",
  ]),
  "fx.flanger.color": help(
    "Color",
    ["Polarity of the feedback: Normal sounds full and ringing, Inv hollow and nasal."],
    "カラー",
    ["フィードバックの極性です。Normalは豊かに響き、Invは中空で鼻にかかった音になります。"],
  ),
  "fx.flanger.tzf": help(
    "Through-Zero",
    ["On lets the sweep pass through zero delay, giving the deep cancellation of tape flanging."],
    "スルーゼロ",
    ["Onにするとスイープがディレイ0を通過し、テープ・フランジングのような深い打ち消し効果になります。"],
  ),
  "fx.eq3band.lowGain": help("Low Gain", ["Boost or cut of the low shelf, -36..+12 dB."], "ロー・ゲイン", [
    "低域シェルフのブースト／カットです（-36〜+12 dB）。",
  ]),
  "fx.eq3band.lowFreq": help("Low Frequency", ["Corner of the low shelf, 50..500 Hz."], "ロー・フリケンシー", [
    "低域シェルフの境目の周波数です（50〜500 Hz）。",
  ]),
  "fx.eq3band.midGain": help(
    "Mid Gain",
    ["Boost or cut of the mid band, -36..+12 dB. A cut around 300..500 Hz clears muddiness."],
    "ミッド・ゲイン",
    ["中域のブースト／カットです（-36〜+12 dB）。300〜500 Hz付近を削るとこもりが取れます。"],
  ),
  "fx.eq3band.midFreq": help("Mid Frequency", ["Centre of the mid band, 200..5000 Hz."], "ミッド・フリケンシー", [
    "中域の中心周波数です（200〜5000 Hz）。",
  ]),
  "fx.eq3band.highGain": help("High Gain", ["Boost or cut of the high shelf, -36..+12 dB."], "ハイ・ゲイン", [
    "高域シェルフのブースト／カットです（-36〜+12 dB）。",
  ]),
  "fx.eq3band.highFreq": help("High Frequency", ["Corner of the high shelf, 2..12 kHz."], "ハイ・フリケンシー", [
    "高域シェルフの境目の周波数です（2〜12 kHz）。",
  ]),
  "fx.compressor.mode": help(
    "Compressor Mode",
    ["The character of the gain reduction."],
    "コンプレッサー・モード",
    ["ゲインリダクションのキャラクターを選びます。"],
    [
      ["Clean", "Transparent and precise.", "透明で正確。"],
      ["Opto", "Smooth, program-dependent release.", "滑らかで、音に応じてリリースが変わる。"],
      ["FET", "Fast and punchy, with bite.", "速く、パンチと噛みつきのある音。"],
      ["Vari-Mu", "Soft, glue-like and warm.", "柔らかく、まとまりのある温かい音。"],
    ],
  ),
  "fx.compressor.thresh": help(
    "Threshold",
    ["Level above which compression starts, -60..0 dB. Lower values compress more."],
    "スレッショルド",
    ["圧縮が始まるレベルです（-60〜0 dB）。下げるほど強く圧縮します。"],
  ),
  "fx.compressor.ratio": help(
    "Ratio",
    ["How strongly levels above the threshold are reduced, 1:1..20:1. 2..4 for gentle control, above 10 limits."],
    "レシオ",
    ["スレッショルドを超えた分をどれだけ抑えるかです（1:1〜20:1）。2〜4で穏やかに、10以上でリミッター的になります。"],
  ),
  "fx.compressor.knee": help("Knee", ["Softens the onset of compression around the threshold, 0..24 dB."], "ニー", [
    "スレッショルド付近での圧縮のかかり始めを滑らかにします（0〜24 dB）。",
  ]),
  "fx.compressor.attack": help(
    "Attack",
    ["How fast compression reacts, 0.1..200 ms. Slower attacks let the transients of plucks through."],
    "アタック",
    ["圧縮が反応する速さです（0.1〜200 ms）。遅くするとプラックの立ち上がりが残ります。"],
  ),
  "fx.compressor.release": help("Release", ["How fast the gain recovers, 5..1000 ms."], "リリース", [
    "ゲインが戻る速さです（5〜1000 ms）。",
  ]),
  "fx.compressor.mix": help(
    "Mix",
    ["Blends the compressed and dry sound, 0..100 %: parallel compression below 100 %."],
    "ミックス",
    ["圧縮音と原音を混ぜます（0〜100 %）。100 %未満でパラレル・コンプレッションになります。"],
  ),
  "fx.distortion.algo": help(
    "Algorithm",
    ["The kind of distortion."],
    "アルゴリズム",
    ["歪みの種類を選びます。"],
    [
      ["Clip", "Hard clipping: aggressive.", "ハードクリップ。攻撃的。"],
      ["Overdrive", "Soft, amp-like saturation.", "アンプのような柔らかい飽和。"],
      ["Waveshaper", "Folds the wave: bright, synthetic.", "波形を折り返す。明るく人工的。"],
      ["Tube", "Warm, asymmetric tube colour.", "温かく非対称な真空管の色付け。"],
      ["Tape", "Gentle compression and rounded highs.", "穏やかな圧縮と丸い高域。"],
    ],
  ),
  "fx.distortion.drive": help(
    "Drive",
    ["Input gain into the distortion, 0..36 dB. More drive means more harmonics and sustain."],
    "ドライブ",
    ["歪みへの入力ゲインです（0〜36 dB）。上げるほど倍音とサステインが増えます。"],
  ),
  "fx.distortion.output": help(
    "Output",
    ["Level after the distortion, -24..+12 dB; lower it when raising Drive."],
    "アウトプット",
    ["歪みの後の音量です（-24〜+12 dB）。Driveを上げたらこちらで下げて揃えます。"],
  ),
  "fx.distortion.mix": help("Mix", ["Balance of clean and distorted sound, 0..100 %."], "ミックス", [
    "原音と歪み音のバランスです（0〜100 %）。",
  ]),
  "fx.reverb.mode": help(
    "Reverb Mode",
    ["The kind of space."],
    "リバーブ・モード",
    ["空間の種類を選びます。"],
    [
      ["Hall", "Large, smooth concert hall.", "大きく滑らかなコンサートホール。"],
      ["Plate", "Bright, dense plate: great on pads and leads.", "明るく密なプレート。パッドやリードに。"],
      ["Room", "Small room: short and natural.", "小さな部屋。短く自然。"],
    ],
  ),
  "fx.reverb.preDelay": help(
    "Pre-Delay",
    ["Gap before the reverb starts, 0..200 ms. 20..60 ms keeps the attack clear."],
    "プリディレイ",
    ["残響が始まるまでの間隔です（0〜200 ms）。20〜60 msでアタックの輪郭が保たれます。"],
  ),
  "fx.reverb.decay": help("Decay", ["Length of the reverb tail, 0.3..10 s."], "ディケイ", [
    "残響の長さです（0.3〜10 秒）。",
  ]),
  "fx.reverb.damping": help(
    "Damping",
    ["How fast the highs die away in the tail, 0..100 %. More damping sounds warmer and softer."],
    "ダンピング",
    ["残響の高域が減衰する速さです（0〜100 %）。上げるほど温かく柔らかい響きになります。"],
  ),
  "fx.reverb.diffusion": help(
    "Diffusion",
    ["Density of the echoes, 0..100 %. Low values sound grainy, high values smooth."],
    "ディフュージョン",
    ["反射の密度です（0〜100 %）。低いと粒立ち、高いと滑らかになります。"],
  ),
  "fx.reverb.tone": help("Tone", ["Brightness of the reverb, 0..100 %."], "トーン", ["残響の明るさです（0〜100 %）。"]),
  "fx.reverb.width": help("Width", ["Stereo width of the tail, 0..200 %."], "ワイズ", [
    "残響のステレオ幅です（0〜200 %）。",
  ]),
  "fx.reverb.mix": help("Mix", ["Balance of dry sound and reverb, 0..100 %."], "ミックス", [
    "原音と残響のバランスです（0〜100 %）。",
  ]),
  "fx.arp.mode": help(
    "Arpeggio Mode",
    ["The order in which held notes are played."],
    "アルペジオ・モード",
    ["押さえた音を弾く順番を選びます。"],
    [
      ["Up", "Lowest to highest.", "低い音から高い音へ。"],
      ["Down", "Highest to lowest.", "高い音から低い音へ。"],
      ["Up-Down", "Up, then back down.", "上がってから下がる。"],
      ["Random", "Random order.", "ランダムな順。"],
      ["Played", "In the order you pressed the keys.", "押した順。"],
      ["Chord", "All held notes together, repeated.", "押さえた音をまとめて和音で繰り返す。"],
    ],
  ),
  "fx.arp.range": help("Range", ["How many octaves the pattern spans, 1..4."], "レンジ", [
    "パターンが広がるオクターブ数です（1〜4）。",
  ]),
  "fx.arp.rate": help(
    "Rate",
    ["The step length at the host tempo, 1/64..1/2; T marks triplets, a dot dotted notes."],
    "レート",
    ["ホストのテンポに対する1ステップの長さです（1/64〜1/2）。Tは3連符、点は付点です。"],
  ),
  "fx.arp.gate": help(
    "Gate",
    ["Length of each note as part of its step, 5..100 %. Short for staccato, 100 % for legato."],
    "ゲート",
    ["各ステップ内での音の長さです（5〜100 %）。短いとスタッカート、100 %でレガートになります。"],
  ),
  "fx.arp.swing": help(
    "Swing",
    ["Delays every second step, 50..75 %. 50 % is straight; around 60 % grooves."],
    "スウィング",
    ["2つ目ごとのステップを遅らせます（50〜75 %）。50 %でイーブン、60 %前後でノリが出ます。"],
  ),
  "fx.arp.hold": help(
    "Hold",
    ["On keeps the pattern running after you release the keys; new keys replace the held chord."],
    "ホールド",
    ["Onにすると鍵盤を離してもパターンが続きます。新しく押すと和音が入れ替わります。"],
  ),
};
