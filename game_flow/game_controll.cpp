/*
 * Runs the game as a state machine: on_start prepares records, cameras and a level, and on_update
 * advances whichever state is current. Each frame it recounts the enemies, looks up the player and
 * level again, and only then scores, since the end of a Riot or Mision level depends on that
 * count. Preferences carry what must survive a scene reload: records, finish flags, the level to
 * open and the flag for moving on to the next one. resetLevel and NextLevel write them and reload
 * the scene, and on_start consumes them. Screen code and other callers change estado through the
 * setters, and the next on_update acts on it.
 */
#include "game_flow/game_controll.h"

#include <string>

#include "engine_api/app.h"
#include "engine_api/engine.h"
#include "engine_api/host.h"
#include "engine_api/input.h"
#include "engine_api/log.h"
#include "engine_api/object.h"
#include "engine_api/prefs.h"
#include "engine_api/random.h"
#include "engine_api/scene.h"
#include "engine_api/time.h"
#include "engine_api/ui.h"
#include "game_flow/saved_data.h"
#include "player/player_control.h"
#include "protesters/ia_controll.h"
#include "screens/canvas_mision_ui.h"
#include "screens/main_ui.h"

namespace {

constexpr int kNoRecord = 1000;  // saved record time that stands for "no record yet"

// Decimal text with a leading "0" for single digits.
std::string two_digits(int value) {
    return (value <= 9 ? "0" : "") + std::to_string(value);
}

}  // namespace

// ---- start-up ----

void GameControll::on_start() {
    hl::Prefs& prefs = engine().prefs();
    engine().app().set_cursor_visible(true);
    // A stored 0 is treated as no record and replaced by 1000, so that a first finish in fewer
    // than 1000 counted seconds beats it; left at 0, no time could.
    if (prefs.get_int(saved::kHighScore1) == 0) prefs.set_int(saved::kHighScore1, kNoRecord);
    if (prefs.get_int(saved::kHighScore2) == 0) prefs.set_int(saved::kHighScore2, kNoRecord);
    // The flag is cleared as soon as it is read, so a later reload does not repeat the transition.
    // The Next state itself is handled by the first on_update.
    if (prefs.get_int(saved::kNext) == 1) {
        estado = GameState::Next;
        IniJuego = false;
        prefs.set_int(saved::kNext, 0);
    }
    collect_cameras();
    // Remembers where the first-person camera sits in the list, for the switch in on_update; if
    // several share the name, the last one wins.
    for (size_t i = 0; i < cameras.size(); ++i)
        if (cameras[i] && cameras[i]->name() == _fpcam) _fpcamInd = static_cast<int>(i);
    recordTime = prefs.get_int(saved::kHighScore1);
    recordTimeM = prefs.get_int(saved::kHighScore2);

    niveles.clear();
    for (hl::GameObject* level : scene().find_all_with_tag("Nivel")) niveles.push_back(level);
    // Finish flag 0 is set without being earned, unlike flags 1 and 2, which RevisarPuntuacion
    // grants.
    if (prefs.get_int(saved::finish(0)) == 0) prefs.set_int(saved::finish(0), 1);
    // Needs niveles filled. The random choice is provisional: a saved level name below replaces
    // it.
    DefinirNivelRandom();

    std::string saved = prefs.get_string(saved::kNivel);
    if (!saved.empty()) {
        bool known = false;
        // The name is checked first because ActivarNivel would switch off the whole list if
        // nothing matched.
        for (const hl::ObjectRef& level : niveles) known = known || (level && level->name() == saved);
        if (known) {
            nivelAct = saved;
            ActivarNivel(nivelAct);
            IniJuego = false;
            IniciarMainCamera();
            // Next is kept, so that on_update still shows the mission information before play; a
            // plain restart goes straight to Running.
            if (estado != GameState::Next) estado = GameState::Running;
            if (!_player) _player = scene().find("Player");
            place_player_at_start();
        } else {
            hl::log_line("GameControll: saved level \"" + saved +
                         "\" names no level object; keeping the random level");
        }
        // Cleared whether or not the name matched, so a saved level is used for one load.
        prefs.set_string(saved::kNivel, "");
    }
    // A starting value until the first on_update counts the enemies in the scene.
    actnumRiot = numRiotMax;
}

// ---- the frame ----

void GameControll::on_update() {
    hl::Time& clock = engine().time();
    // Works as a one-shot switch: setting the field wipes the saved data once and the field resets
    // itself.
    if (resetUserData) {
        ResetUserData();
        resetUserData = false;
    }
    // Next lasts until the first update and becomes Running within it. IniJuego has to be false by
    // then, or the test further down would force the state back to Start.
    if (estado == GameState::Next) {
        IniciarMainCamera();
        IniJuego = false;
        clock.set_scale(1);
        estado = GameState::Running;
        InformacionMision();
    }
    // The recount comes before scoring and spawning, which both read actnumRiot.
    EvaluarEnemigosMuertos();
    collect_cameras();
    _player = scene().find("Player");
    checkNivel();
    // Overrides whatever state was set, but for one frame, since the Start branch clears the flag.
    if (IniJuego) estado = GameState::Start;

    if (estado == GameState::Start) {
        clock.set_scale(1);
        // The start camera is switched on once, on entry, and not again on later frames in Start.
        if (IniJuego) {
            ActivarCamStart(_StartcamCam);
            IniJuego = false;
        }
        if (tipoControll == ControllType::Joysticks) show_joystick_controls(false);
        hl::GameObject* menu = scene().find("CanvasMainUI");
        _BotonStart = menu ? menu->get_component<MainUI>() : nullptr;
        if (_BotonStart) {
            for (int presses : _BotonStart->botones) {
                // A count of exactly 1 does not qualify; setRunning uses the same threshold. This
                // loop prepares the player, cameras and screens, but leaves estado as it is: the
                // setters move it to Running.
                if (presses <= 1) continue;
                place_player_at_start();
                DesactivarCamStart(_StartcamCam);
                IniciarMainCamera();
                InformacionMision();
            }
        }
    }
    if (estado == GameState::Ended) {
        if (tipoControll == ControllType::Joysticks) show_joystick_controls(false);
    }
    if (estado == GameState::Running) {
        if (tipoControll == ControllType::Joysticks) show_joystick_controls(true);
        clock.set_scale(1);
        int whole_seconds = static_cast<int>(clock.time());
        // Adds one whenever the clock's whole second differs from the last one seen, so going from
        // 3.9 to 4.1 counts as a second. A single long frame still adds just one.
        if (whole_seconds != _lastTime) ++time;
        _lastTime = whole_seconds;
        respawnSec += clock.delta();
        DesactivarCamStart(_StartcamCam);
        if (engine().input().key_down(hl::key::Tab)) {
            // Wraps from the last camera to the first: with three cameras, 2 is followed by 0.
            camIndex = camIndex == static_cast<int>(cameras.size()) - 1 ? 0 : camIndex + 1;
            SelectCamera(camIndex);
        }
        // Scoring may set Ended, and the rest of this block still runs in that frame; that is why
        // process_tick tests the state again before it spawns.
        EvaluarPuntuacion();
        // lasttime trails time until process_tick catches it up, so the tick runs once per counted
        // second and not once per frame.
        if (lasttime != time) process_tick();
        if (player_first_person()) {
            // The latch makes the switch happen on entering first person. On later frames it is
            // skipped, so Tab can still choose another camera.
            if (!_fpcamAct) {
                SelectCamera(_fpcamInd);
                _fpcamAct = true;
            }
        } else {
            // Cleared so that the next change to first person selects its camera again.
            _fpcamAct = false;
        }
    }
    if (estado == GameState::Pause) {
        // Time stays stopped until another state sets the scale back to 1, as Running does on each
        // of its frames.
        clock.set_scale(0);
        show_joystick_controls(false);
    }
    // In play the arrows walk and Return dismisses the tutorial; the canvases must not take them too.
    if (auto* canvases = engine().service<hl::Canvases>())
        canvases->set_keyboard_navigation(estado != GameState::Running);
}

// Advances the displayed clock by one second. At time 60, timeSec goes from 59 to 0 while timeMin
// becomes 60 / 60 = 1, which reads 01 and 00. The two agree because time rises by at most one per
// frame.
void GameControll::process_tick() {
    timeSec = timeSec >= 59 ? 0 : timeSec + 1;
    timeMin = time / 60;
    // The wait restarts even when nothing was spawned, so with a full crowd or no spawn point the
    // next attempt comes a whole secToRespawn later.
    if (respawnSec >= secToRespawn && estado != GameState::Ended) {
        hl::GameObject* point = scene().find("RespawnPoint");
        if (point && actnumRiot < numRiotMax) CrearManifestantes(1, point->position());
        respawnSec = 0;
        ++actnumRiot;  // the next frame's recount replaces it
    }
    lasttime = time;
    strSec = two_digits(timeSec);
    strMin = two_digits(timeMin);
}

// ---- state setters ----

void GameControll::setEstadoPause() {
    estado = GameState::Pause;
    // _BotonStart is looked up during Start, so it can still be null if that state was skipped.
    if (_BotonStart) _BotonStart->preexit = true;
}

void GameControll::setEstadoRunning() {
    engine().host().notify("setEstadoRunning");
    estado = GameState::Running;
}

// Starts play if a menu button has passed the press threshold; without the menu or such a button
// the state is unchanged.
void GameControll::setRunning() {
    hl::GameObject* menu = scene().find("CanvasMainUI");
    MainUI* ui = menu ? menu->get_component<MainUI>() : nullptr;
    if (!ui) return;
    for (int presses : ui->botones)
        if (presses > 1) {
            estado = GameState::Running;
            return;
        }
}

// Reloads without saving a level name, so on_start keeps its random pick; resetLevel is the one
// that returns to the same level.
void GameControll::ResetGame() {
    estado = GameState::Running;
    load_same_scene();
}

// Text that matches no scheme leaves the current one in place.
void GameControll::returnControll() {
    if (auto scheme = saved::scheme_from_text(engine().prefs().get_string(saved::kControll))) tipoControll = *scheme;
}

void GameControll::load_same_scene() {
    engine().app().load_scene(scene().name());
}

// ---- cameras ----

void GameControll::collect_cameras() {
    // The two lists are parallel: an object without a camera still adds a null entry, so that one
    // index means the same camera in both. SelectCamera skips the nulls.
    cameras.clear();
    _cameras.clear();
    for (hl::GameObject* o : scene().find_all_with_tag("MainCamera")) {
        cameras.push_back(o);
        _cameras.push_back(o->get_component_in_children<hl::Camera>() ? o->get_component<hl::Camera>()
                                                                      : nullptr);
    }
}

// Enables the given camera and disables the others found; a null reference matches none and leaves
// them disabled.
void GameControll::ActivarCamStart(hl::Ref<hl::Camera> camera) {
    for (hl::Camera* c : scene().find_components<hl::Camera>()) c->set_enabled(c == camera.get());
}

// Switches off the whole object, not just its camera component, so enabling the component alone
// will not bring it back.
void GameControll::DesactivarCamStart(hl::Ref<hl::Camera> camera) {
    if (camera) camera->object().set_active(false);
}

// An index outside the list disables the listed cameras without enabling another.
void GameControll::SelectCamera(int index) {
    for (size_t i = 0; i < _cameras.size(); ++i)
        if (hl::Camera* c = _cameras[i].get()) c->set_enabled(static_cast<int>(i) == index);
}

void GameControll::IniciarMainCamera() {
    if (hl::GameObject* level = scene().find_with_tag("Nivel"))
        if (hl::GameObject* level_cameras = level->find_child("Cameras")) level_cameras->set_active(true);
    // Selects by object name, whereas collect_cameras goes by tag, so a camera tagged MainCamera
    // under another name is turned off here.
    for (hl::Camera* c : scene().find_components<hl::Camera>())
        c->set_enabled(c->object().name() == "MainCamera");
}

// ---- the player and the joystick controls ----

void GameControll::place_player_at_start() {
    // Looked up again on each call, because the start point may differ once another level is
    // active; if it or the player is missing, nobody moves.
    PosIni = scene().find("StartPointPlayer");
    if (PosIni && _player) _player->set_position(PosIni->position());
}

void GameControll::show_joystick_controls(bool show) {
    if (Controles) Controles->set_active(show);
}

// Without a player or its control component the answer is false, so callers need no check of their
// own.
bool GameControll::player_first_person() const {
    PlayerControl* pc = _player ? _player->get_component<PlayerControl>() : nullptr;
    return pc && pc->_camFP;
}

bool GameControll::player_at_goal() const {
    PlayerControl* pc = _player ? _player->get_component<PlayerControl>() : nullptr;
    return pc && pc->_goal;
}

// ---- levels ----

void GameControll::DefinirNivelRandom() {
    int chosen = engine().random().range(0, static_cast<int>(niveles.size()));
    // The level at the drawn index is left on and the others are switched off; an empty list is
    // left alone.
    for (size_t i = 0; i < niveles.size(); ++i)
        if (niveles[i]) niveles[i]->set_active(static_cast<int>(i) == chosen);
}

void GameControll::ActivarNivel(const std::string& name) {
    for (const hl::ObjectRef& level : niveles)
        if (level) level->set_active(level->name() == name);
}

// Keeps nivelAct in step with the level found in the scene. resetLevel saves that name, and the
// level type derived from it selects the scoring rules.
void GameControll::checkNivel() {
    hl::GameObject* level = scene().find_with_tag("Nivel");
    if (!level) return;
    nivelAct = level->name();
    ActivarTipoNivel();
}

// A name outside these three keeps the previous type.
void GameControll::ActivarTipoNivel() {
    if (nivelAct == "Escenario0")
        tipoScoreNivel = LevelType::Race;
    else if (nivelAct == "Escenario1")
        tipoScoreNivel = LevelType::Riot;
    else if (nivelAct == "Escenario2")
        tipoScoreNivel = LevelType::Mision;
}

void GameControll::CrearManifestantes(int numGen, hl::Vec3 position) {
    for (int i = 0; i < numGen; ++i) {
        int index = engine().random().range(0, static_cast<int>(prefab.size()));
        hl::GameObject* parent = scene().find_with_tag("Respawn");
        // The empty test comes first and short-circuits, so an index drawn for an empty list is
        // not used. A missing prefab or parent skips that spawn without stopping the loop.
        if (prefab.empty() || !prefab[index].prefab || !parent) continue;
        scene().instantiate(*prefab[index].prefab, position, hl::Quat::identity(), parent);
    }
}

// Counts tagged enemies that are not dead, escaped or at their goal; tagged objects without the
// agent component do not count. A result of zero ends Riot and Mision levels.
void GameControll::EvaluarEnemigosMuertos() {
    int in_play = 0;
    for (hl::GameObject* o : scene().find_all_with_tag("Enemy"))
        if (IAControll* agent = o->get_component<IAControll>())
            if (!agent->dead && !agent->scaped && !agent->goal) ++in_play;
    actnumRiot = in_play;
}

// Either screen may be absent; the other still gets its call.
void GameControll::InformacionMision() {
    if (hl::GameObject* menu = scene().find("CanvasMainUI"))
        if (MainUI* ui = menu->get_component<MainUI>()) ui->DesactivarUI(false);
    if (hl::GameObject* banner = scene().find("CanvasMision"))
        if (CanvasMisionUI* ui = banner->get_component<CanvasMisionUI>()) ui->DesactivarUI(true);
}

void GameControll::resetLevel() {
    engine().host().notify("resetLevel");
    estado = GameState::Running;
    // The name has to be stored before the reload, because on_start of the reloaded scene reads it
    // to restore the level.
    engine().prefs().set_string(saved::kNivel, nivelAct);
    load_same_scene();
}

void GameControll::NextLevel() {
    engine().host().notify("NextLevel");
    hl::GameObject* level = scene().find_with_tag("Nivel");
    if (!level) return;
    for (size_t n = 0; n < niveles.size(); ++n) {
        if (niveles[n].get() != level) continue;
        // The level's position in niveles is turned into a name, so the list order has to match
        // the numbers in the names. An unlisted level causes no reload.
        nivelAct = EvaluarNextLevel(static_cast<int>(n));
        engine().prefs().set_int(saved::kNext, 1);
        engine().prefs().set_string(saved::kNivel, nivelAct);
        load_same_scene();
        return;
    }
}

std::string GameControll::EvaluarNextLevel(int n) const {
    int last = static_cast<int>(niveles.size()) - 1;
    // With three levels, index 1 gives Escenario2, and index 2, being the last, gives Escenario2
    // again, so the final level repeats.
    return "Escenario" + std::to_string(n >= last ? n : n + 1);
}

// ---- scoring ----

void GameControll::EvaluarPuntuacion() {
    switch (tipoScoreNivel) {
        case LevelType::Riot:
            // Called first while still Running, to adjust the aggression values, and again after
            // Ended is set, to take the branch that decides the finish flag.
            RevisarPuntuacion();
            if (actnumRiot == 0) {
                finishTime = time;
                estado = GameState::Ended;
                RevisarPuntuacion();
                engine().app().set_cursor_visible(true);
                engine().time().set_scale(0);
            }
            // Saved after scoring, so that the next frame can tell what changed since this one.
            lastactnumRiot = actnumRiot;
            lastkonumRiot = konumRiot;
            lastscoreRiot = scoreRiot;
            break;
        case LevelType::Race:
            if (player_at_goal()) {
                engine().time().set_scale(0);
                // finishTime must be set before RevisarPuntuacion, which compares it with the
                // record.
                finishTime = time;
                RevisarPuntuacion();
                estado = GameState::Ended;
            }
            break;
        case LevelType::Mision:
            // Ends like a Riot level, when no enemy is left in play, but is rated by time.
            if (actnumRiot == 0) {
                estado = GameState::Ended;
                finishTime = time;
                RevisarPuntuacion();
                engine().app().set_cursor_visible(true);
                engine().time().set_scale(0);
            }
            break;
    }
}

void GameControll::RevisarPuntuacion() {
    hl::Prefs& prefs = engine().prefs();
    switch (tipoScoreNivel) {
        case LevelType::Race:
            // Too late gives F and no finish flag. In time, konumRiot decides: 0 or 5 and more
            // give D, 1 gives C, 2 or 3 give B, and 4 gives A; any of these sets flag 1.
            if (lasttime > limTime) {
                finalRank = "F";
            } else {
                if (konumRiot <= 0 || konumRiot >= 5)
                    finalRank = "D";
                else if (konumRiot == 1)
                    finalRank = "C";
                else if (konumRiot <= 3)
                    finalRank = "B";
                else
                    finalRank = "A";
                prefs.set_int(saved::finish(1), 1);
            }
            EvaluarRecordTime();
            break;
        case LevelType::Riot:
            if (estado == GameState::Ended) {
                show_joystick_controls(false);
                // The player's score counts double, against the knockouts and twice the rioters'
                // score. With 10, 4 and 3 this is 20 - 4 - 6 = 10, enough for any limit up to 10.
                if (2 * scorePlayer - konumRiot - 2 * scoreRiot >= limitScoreRiot)
                    prefs.set_int(saved::finish(2), 1);
            } else if (actnumRiot != lastactnumRiot) {
                // Runs when the headcount changed. If the rioters' score stood still and the
                // earlier konumRiot exceeds it, the crowd's value gains 1 while seven or more
                // remain, then halves: 5 becomes 6, then 3. Otherwise the police value rises by 1
                // and the crowd's is just halved.
                if (scoreRiot == lastscoreRiot && lastkonumRiot > scoreRiot) {
                    if (actnumRiot >= 7) ++agreManifestantes;
                    agreManifestantes /= 2;
                } else {
                    ++agrePolicial;
                    agreManifestantes /= 2;
                }
            }
            break;
        case LevelType::Mision:
            show_joystick_controls(false);
            EvaluarRecordTime();
            break;
    }
}

// A lower time is better: 90 replaces a stored 120, while 120 again does not, since the test is
// strict. Riot levels keep no time.
void GameControll::EvaluarRecordTime() {
    switch (tipoScoreNivel) {
        case LevelType::Race:
            if (finishTime < recordTime) engine().prefs().set_int(saved::kHighScore1, finishTime);
            break;
        case LevelType::Mision:
            if (finishTime < recordTimeM) {
                recordTimeM = finishTime;
                engine().prefs().set_int(saved::kHighScore2, finishTime);
            }
            break;
        case LevelType::Riot:
            break;
    }
}

// Records go back to 0, which the next on_start turns into the no-record value. Finish flag 0 is
// left alone, and the record fields already loaded keep their values until then.
void GameControll::ResetUserData() {
    hl::Prefs& prefs = engine().prefs();
    prefs.set_int(saved::kHighScore1, 0);
    prefs.set_int(saved::kHighScore2, 0);
    prefs.set_int(saved::finish(1), 0);
    prefs.set_int(saved::finish(2), 0);
    prefs.set_int(saved::kNext, 0);
    prefs.set_string(saved::kNivel, "");
    prefs.set_string(saved::kControll, "");
}

// Exposes fields and callable methods by name. Internal steps such as scoring and the per-second
// tick are left out, because they depend on their place within on_update.
HL_REGISTER_COMPONENT(GameControll) {
    b.field("cameras", &GameControll::cameras);
    b.field("_cameras", &GameControll::_cameras);
    b.field("prefab", &GameControll::prefab);
    b.field("_player", &GameControll::_player);
    b.field("secToRespawn", &GameControll::secToRespawn);
    b.field("scorePlayer", &GameControll::scorePlayer);
    b.field("scoreRiot", &GameControll::scoreRiot);
    b.field("numRiotMax", &GameControll::numRiotMax);
    b.field("actnumRiot", &GameControll::actnumRiot);
    b.field("konumRiot", &GameControll::konumRiot);
    b.field("heridosnumRiot", &GameControll::heridosnumRiot);
    b.field("time", &GameControll::time);
    b.field("timeMin", &GameControll::timeMin);
    b.field("strMin", &GameControll::strMin);
    b.field("timeSec", &GameControll::timeSec);
    b.field("respawnSec", &GameControll::respawnSec);
    b.field("strSec", &GameControll::strSec);
    b.field("lasttime", &GameControll::lasttime);
    b.field("estado", &GameControll::estado);
    b.field("tipoScoreNivel", &GameControll::tipoScoreNivel);
    b.field("tipoControll", &GameControll::tipoControll);
    b.field("camIndex", &GameControll::camIndex);
    b.field("agrePolicial", &GameControll::agrePolicial);
    b.field("agreManifestantes", &GameControll::agreManifestantes);
    b.field("_fpcamAct", &GameControll::_fpcamAct);
    b.field("PosIni", &GameControll::PosIni);
    b.field("_StartcamCam", &GameControll::_StartcamCam);
    b.field("_BotonStart", &GameControll::_BotonStart);
    b.field("nivelAct", &GameControll::nivelAct);
    b.field("Controles", &GameControll::Controles);
    b.field("recordTime", &GameControll::recordTime);
    b.field("recordTimeM", &GameControll::recordTimeM);
    b.field("finishTime", &GameControll::finishTime);
    b.field("limTime", &GameControll::limTime);
    b.field("limTimeM", &GameControll::limTimeM);
    b.field("_lastTime", &GameControll::_lastTime);
    b.field("finalRank", &GameControll::finalRank);
    b.field("resetUserData", &GameControll::resetUserData);
    b.field("limitScoreRiot", &GameControll::limitScoreRiot);
    b.op("setEstadoPause", &GameControll::setEstadoPause);
    b.op("setEstadoRunning", &GameControll::setEstadoRunning);
    b.op("setRunning", &GameControll::setRunning);
    b.op("ResetGame", &GameControll::ResetGame);
    b.op("returnControll", &GameControll::returnControll);
    b.op("ActivarCamStart", &GameControll::ActivarCamStart);
    b.op("DesactivarCamStart", &GameControll::DesactivarCamStart);
    b.op("resetLevel", &GameControll::resetLevel);
    b.op("checkNivel", &GameControll::checkNivel);
    b.op("NextLevel", &GameControll::NextLevel);
    b.op("EvaluarNextLevel", &GameControll::EvaluarNextLevel);
    b.op("ResetUserData", &GameControll::ResetUserData);
    b.op("InformacionMision", &GameControll::InformacionMision);
    b.op("EvaluarEnemigosMuertos", &GameControll::EvaluarEnemigosMuertos);
}
