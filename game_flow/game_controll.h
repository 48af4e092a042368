// GameControll: the game flow controller of a level scene, on the object named and tagged
// "GameController".
//
// It owns the game state, the level clock, the protester respawn timer, the choice of the active camera and
// level, the crowd counters, the scoring of a finished level and the saved progress. Other components read
// its public fields every frame; only the controller and the pause screen write `estado`. Every change of
// level reloads the scene; what must survive travels through the saved keys "Next" and "Nivel".
//
// Its saved keys are listed in game_flow/saved_data.h.
#pragma once

#include <string>
#include <vector>

#include "engine_api/camera.h"
#include "engine_api/component.h"
#include "engine_api/handle.h"
#include "engine_api/math.h"
#include "engine_api/reflect.h"
#include "game_flow/game_types.h"

class MainUI;

class GameControll : public hl::Component {
public:
    enum class GameState { Start = 0, Running = 1, Ended = 2, Main = 3, Pause = 4, Next = 5 };
    enum class LevelType { Race = 0, Riot = 1, Mision = 2 };
    enum class ControllType { KeyBoard = 0, Mobile = 1, Mixto = 2, Joysticks = 3 };

    // ---- cameras and scene objects ----
    std::vector<hl::ObjectRef> cameras;  // objects tagged "MainCamera", collected every frame
    // Entry i: the camera on cameras[i] itself; unset when it has none of its own.
    std::vector<hl::Ref<hl::Camera>> _cameras;
    std::vector<ManifType> prefab;  // protester templates for respawns
    hl::ObjectRef _player;          // the object named "Player", refreshed every frame

    // ---- crowd counters and respawn ----
    float secToRespawn = 10;  // seconds between respawns
    int scorePlayer = 0;      // protesters that left through an exit
    int scoreRiot = 0;        // protesters that reached their goal
    int numRiotMax = 0;       // no respawn while this many protesters are in play
    int actnumRiot = 0;       // protesters still in play, recounted every frame
    int konumRiot = 0;        // protesters knocked out
    int heridosnumRiot = 0;   // protesters wounded at least once

    // ---- the level clock ----
    int time = 0;          // clock ticks counted while Running (seconds)
    int timeMin = 0;       // time / 60
    std::string strMin;    // timeMin as two or more digits
    int timeSec = 0;       // 0..59
    float respawnSec = 0;  // game seconds since the last respawn tick
    std::string strSec;    // timeSec as two digits
    int lasttime = 0;      // time at the last processed tick

    // ---- state ----
    GameState estado = GameState::Start;
    LevelType tipoScoreNivel = LevelType::Race;
    ControllType tipoControll = ControllType::KeyBoard;
    int camIndex = 0;                  // index into cameras of the camera last chosen with Tab
    int agrePolicial = 2;              // police aggression, only grows
    int agreManifestantes = 0;         // crowd aggression, halved at each change of the crowd
    bool _fpcamAct = false;            // the first-person camera was selected for this first-person phase
    hl::ObjectRef PosIni;              // the object named "StartPointPlayer"
    hl::Ref<hl::Camera> _StartcamCam;  // title camera
    hl::Ref<MainUI> _BotonStart;       // main menu on "CanvasMainUI", fetched every frame in Start
    std::string nivelAct;              // name of the active level
    hl::ObjectRef Controles;           // on-screen joystick controls

    // ---- results and limits ----
    int recordTime = 0;          // best Race time (s), read at start-up
    int recordTimeM = 0;         // best Mision time (s), read at start-up, lowered when beaten
    int finishTime = 0;          // time when the level ended (s)
    int limTime = 45;            // Race time limit (s)
    int limTimeM = 180;          // Mision time limit (s), judged by the end screen
    int _lastTime = 0;           // whole seconds of game time seen in the previous Running frame
    std::string finalRank;       // "A", "B", "C", "D" or "F" after a Race
    bool resetUserData = false;  // when set, the next frame erases the saved progress
    int limitScoreRiot = 5;      // pass mark of a Riot level

    // ---- operations for buttons and other components ----
    void setEstadoPause();
    void setEstadoRunning();
    // Starts play when a level button of the main menu was pressed twice.
    void setRunning();
    // Reloads the scene; the fresh controller shows the title.
    void ResetGame();
    // Reads the saved "Controll" into tipoControll; unknown texts leave it unchanged.
    void returnControll();
    // Makes `camera` the only enabled camera among the active objects.
    void ActivarCamStart(hl::Ref<hl::Camera> camera);
    // Deactivates the object that carries `camera`.
    void DesactivarCamStart(hl::Ref<hl::Camera> camera);
    // Restarts the active level through a scene reload, straight into Running.
    void resetLevel();
    // Refreshes nivelAct and tipoScoreNivel from the first active level object.
    void checkNivel();
    // Goes on to the level after the active one through a scene reload; the banner shows first.
    void NextLevel();
    // "Escenario" followed by n + 1, or by n for the last level.
    std::string EvaluarNextLevel(int n) const;
    // Erases the saved records, unlocks, control scheme and reload keys ("Finish0" and "SoundState" stay).
    void ResetUserData();

    // ---- level operations ----
    void DefinirNivelRandom();
    void ActivarNivel(const std::string& name);
    void ActivarTipoNivel();
    // Creates numGen protesters at `position` from random templates, under the first active "Respawn".
    void CrearManifestantes(int numGen, hl::Vec3 position);
    void EvaluarEnemigosMuertos();
    // Hides the main menu and shows the mission banner.
    void InformacionMision();

    // ---- scoring ----
    void EvaluarPuntuacion();
    void RevisarPuntuacion();
    void EvaluarRecordTime();

    // ---- read-outs of private state, for tests and tools ----
    const std::vector<hl::ObjectRef>& level_objects() const { return niveles; }
    bool fresh_start() const { return IniJuego; }
    int first_person_camera_index() const { return _fpcamInd; }

    void on_start() override;
    void on_update() override;

private:
    void SelectCamera(int index);
    void IniciarMainCamera();

    void collect_cameras();
    void place_player_at_start();
    void process_tick();
    void show_joystick_controls(bool show);
    bool player_first_person() const;  // the player controller's _camFP
    bool player_at_goal() const;       // the player controller's _goal
    void load_same_scene();

    int lastactnumRiot = 0;              // actnumRiot at the previous score evaluation
    int lastkonumRiot = 0;               // konumRiot at the previous score evaluation
    int lastscoreRiot = 0;               // scoreRiot at the previous score evaluation
    std::string _fpcam = "FPCamera";     // name of the first-person camera object
    int _fpcamInd = 0;                   // index in cameras of the object named _fpcam
    bool IniJuego = true;                // fresh start: not entered to play a level directly
    std::vector<hl::ObjectRef> niveles;  // level objects; position n holds "Escenario" n
};

HL_ENUM(GameControll::GameState, {"Start", 0}, {"Running", 1}, {"Ended", 2}, {"Main", 3}, {"Pause", 4},
        {"Next", 5});
HL_ENUM(GameControll::LevelType, {"Race", 0}, {"Riot", 1}, {"Mision", 2});
HL_ENUM(GameControll::ControllType, {"KeyBoard", 0}, {"Mobile", 1}, {"Mixto", 2}, {"Joysticks", 3});
